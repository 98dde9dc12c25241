# Included by ctest after the tests of skin_engine_menus_tests are discovered:
# the main menu bar's tests carry skin.menubar, the images menu's skin.mdi.
foreach(_test IN LISTS skin_engine_menus_tests_TESTS)
  if(_test MATCHES "^ImagesMenu[A-Za-z]*\\.")
    set_tests_properties("${_test}" PROPERTIES LABELS "skin.menus;skin.mdi")
  elseif(_test MATCHES "^MenuBar[A-Za-z]*\\.")
    set_tests_properties("${_test}" PROPERTIES LABELS "skin.menus;skin.menubar")
  endif()
endforeach()
