# Included by ctest after the tests of app_batch_tests are discovered: the
# road's checksum table also carries io.road, run after every speed change of
# the image library; suites named Pipeline* carry app.pipeline (the advanced
# options), and PipelineXcheck* also xcheck (checked with outside tools).
foreach(_test IN LISTS app_batch_tests_TESTS)
  if(_test MATCHES "^ConvertRoad\\.")
    set_tests_properties("${_test}" PROPERTIES LABELS "app.batch;io.road")
  elseif(_test MATCHES "^PipelineXcheck[A-Za-z0-9_]*\\.")
    set_tests_properties("${_test}" PROPERTIES LABELS "app.batch;app.pipeline;xcheck")
  elseif(_test MATCHES "^Pipeline[A-Za-z0-9_]*\\.")
    set_tests_properties("${_test}" PROPERTIES LABELS "app.batch;app.pipeline")
  endif()
endforeach()
