# Included by ctest after the tests of skin_engine_form_tests are discovered:
# the MDI frames' and the MDI tabs bar's tests also carry skin.mdi.
foreach(_test IN LISTS skin_engine_form_tests_TESTS)
  if(_test MATCHES "^MDI[A-Za-z]*\\.")
    set_tests_properties("${_test}" PROPERTIES LABELS "skin.form;skin.mdi")
  endif()
endforeach()
