# Included by ctest after the tests of views_vector_tests are discovered: the
# text editing tests also carry views.text, so that label selects them alone,
# and the cross-checks against independent tools carry xcheck.
foreach(_test IN LISTS views_vector_tests_TESTS)
  if(_test MATCHES "^(IETextFormat|IETextControl|IETextLayout|IEEdit|MarloClipboard|TextLocale)")
    set_tests_properties("${_test}" PROPERTIES LABELS "views.vector;views.text")
  elseif(_test MATCHES "^ImgVectXcheck\\.")
    set_tests_properties("${_test}" PROPERTIES LABELS "views.vector;xcheck")
  endif()
endforeach()
