# Included by ctest after the tests of skin_engine_data_tests are discovered:
# the effect bitmap's tests carry skin.effects, its cross-checks against an
# independent tool also xcheck.
foreach(_test IN LISTS skin_engine_data_tests_TESTS)
  if(_test MATCHES "^EffectBmpXcheck\\.")
    set_tests_properties("${_test}" PROPERTIES LABELS "skin.data;skin.effects;xcheck")
  elseif(_test MATCHES "^EffectBmp[A-Za-z]*\\.")
    set_tests_properties("${_test}" PROPERTIES LABELS "skin.data;skin.effects")
  endif()
endforeach()
