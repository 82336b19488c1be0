find_package(GTest REQUIRED)
include(GoogleTest)

# kolvar_test_dir(LABEL label LIBS lib...)
# Called from tests/<folder>/CMakeLists.txt: one GoogleTest binary "test_<label>" of every .cpp in the
# folder, each test case its own CTest test (own process) with the label; and one CTest test per
# test_*.py in the folder, run with the system Python from the folder.
function(kolvar_test_dir)
  cmake_parse_arguments(KT "" "LABEL;TIMEOUT" "LIBS" ${ARGN})
  if(NOT KT_TIMEOUT)
    set(KT_TIMEOUT 120)
  endif()
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(sources)
    set(bin test_${KT_LABEL})
    add_executable(${bin} ${sources})
    target_link_libraries(${bin} PRIVATE ${KT_LIBS} GTest::gtest GTest::gtest_main GTest::gmock)
    target_compile_definitions(${bin} PRIVATE
      KOLVAR_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
      KOLVAR_BINARY_DIR="${CMAKE_BINARY_DIR}"
      KOLVAR_TEST_DIR="${CMAKE_CURRENT_SOURCE_DIR}"
      KOLVAR_PYTHON="${KOLVAR_PYTHON}")
    gtest_discover_tests(${bin}
      DISCOVERY_MODE PRE_TEST
      WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
      PROPERTIES LABELS ${KT_LABEL} TIMEOUT ${KT_TIMEOUT})
  endif()
  file(GLOB pytests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/test_*.py)
  foreach(py ${pytests})
    get_filename_component(stem ${py} NAME_WE)
    add_test(NAME ${KT_LABEL}.py.${stem}
      COMMAND ${KOLVAR_PYTHON} -m unittest -v ${stem}
      WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR})
    set_tests_properties(${KT_LABEL}.py.${stem} PROPERTIES
      LABELS ${KT_LABEL} TIMEOUT ${KT_TIMEOUT}
      ENVIRONMENT "KOLVAR_SOURCE_DIR=${CMAKE_SOURCE_DIR};KOLVAR_BINARY_DIR=${CMAKE_BINARY_DIR};PYTHONDONTWRITEBYTECODE=1")
  endforeach()
endfunction()
