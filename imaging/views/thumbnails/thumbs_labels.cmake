# Included by ctest after the tests of views_thumbnails_tests are discovered:
# the loader-pool tests, whose workers hand pictures to the main thread, also
# carry views.async, which the ThreadSanitizer build runs.
foreach(_test IN LISTS views_thumbnails_tests_TESTS)
  if(_test MATCHES "^ImgMViewAsync\\.")
    set_tests_properties("${_test}" PROPERTIES LABELS "views.thumbs;views.async")
  endif()
endforeach()
