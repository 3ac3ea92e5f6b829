# The tests of saving, run a second time against the file writer's portable
# path (the path every system but Linux takes): each is built again as
# <name>_portable from its own sources with ZIDIVO_PORTABLE_FILES, linked as
# the first, and finds bin/portable/libVezedad.so (the same objects with the
# portable platform step) before bin/libVezedad.so. Only the platform step and
# these tests are compiled again; every other library is the main build's.
# CTest label: portable.
set(ZIDIVO_PORTABLE_TEST_NAMES tst_writers tst_foundation tst_save_stress)

set(portable_dir $<TARGET_FILE_DIR:VezedadPortable>)

foreach(name IN LISTS ZIDIVO_PORTABLE_TEST_NAMES)
  set(twin ${name}_portable)
  get_target_property(dir ${name} SOURCE_DIR)
  get_target_property(relative ${name} SOURCES)
  set(sources)
  foreach(source IN LISTS relative)
    cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${dir})
    list(APPEND sources ${source})
  endforeach()
  add_executable(${twin} ${sources})
  foreach(property LINK_LIBRARIES COMPILE_DEFINITIONS COMPILE_OPTIONS INCLUDE_DIRECTORIES LINK_OPTIONS)
    get_target_property(value ${name} ${property})
    if(value)
      set_property(TARGET ${twin} PROPERTY ${property} "${value}")
    endif()
  endforeach()
  target_compile_definitions(${twin} PRIVATE ZIDIVO_PORTABLE_FILES)
  add_dependencies(${twin} VezedadPortable)
  zidivo_settle_later(${twin})
  # Linked against bin/libVezedad.so (the same interface), run with the
  # portable one: the run path names bin/portable first.
  set_target_properties(${twin} PROPERTIES SKIP_BUILD_RPATH ON)
  target_link_options(${twin} PRIVATE "LINKER:-rpath,${portable_dir}:${CMAKE_BINARY_DIR}/bin")

  add_test(NAME ${twin} COMMAND ${twin})
  set_tests_properties(${twin} PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT 600
                       LABELS "Vezedad;portable" FIXTURES_REQUIRED ${twin}_library)
  # The test's loader must take the portable library, or the run proves
  # nothing: this check comes first.
  add_test(NAME ${twin}_library
           COMMAND sh -c "ldd \"$1\" | grep -q \"^[[:space:]]*libVezedad.so => $2/libVezedad.so \" || \
{ echo \"$1 does not load $2/libVezedad.so:\"; ldd \"$1\"; exit 1; }" check $<TARGET_FILE:${twin}> ${portable_dir})
  set_tests_properties(${twin}_library PROPERTIES LABELS "Vezedad;portable" FIXTURES_SETUP ${twin}_library)
  # A test that also runs through a FUSE mount does so on this path too.
  get_property(through_fuse GLOBAL PROPERTY ZIDIVO_BINDFS_${name} SET)
  if(through_fuse)
    get_property(functions GLOBAL PROPERTY ZIDIVO_BINDFS_${name})
    zidivo_add_bindfs_test(${twin}_bindfs ${twin} ${functions})
    set_tests_properties(${twin}_bindfs PROPERTIES FIXTURES_REQUIRED ${twin}_library)
  endif()
endforeach()
