# Included by ctest after the tests of skins_gen_tests are discovered: the
# probes of the skins through the real controls also carry the label skin.look.
foreach(_test IN LISTS skins_gen_tests_TESTS)
  if(_test MATCHES "^(EverySkin/)?Skin(Look|Switch|LeftButtons|Distinct|Readable)\\.")
    set_tests_properties("${_test}" PROPERTIES LABELS "skin.gen;skin.look")
  endif()
endforeach()
