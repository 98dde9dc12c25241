# Included by ctest after the tests of app_batch_tests are discovered: the
# road's checksum table also carries io.road, run after every speed change of
# the image library.
foreach(_test IN LISTS app_batch_tests_TESTS)
  if(_test MATCHES "^ConvertRoad\\.")
    set_tests_properties("${_test}" PROPERTIES LABELS "app.batch;io.road")
  endif()
endforeach()
