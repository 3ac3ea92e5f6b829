# The compile flags of every target of our own; the precompiled headers'
# targets take them too.
function(_zidivo_compile_flags target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Werror)
  # g++ 12 reports false restrict overlaps inside std::string at -O3.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${target} PRIVATE -Wno-error=restrict)
  endif()
  target_compile_definitions(${target} PRIVATE QT_NO_NARROWING_CONVERSIONS_IN_CONNECT)
  if(ZIDIVO_SANITIZE)
    target_compile_options(${target} PRIVATE -fsanitize=address,undefined -fno-omit-frame-pointer)
  endif()
endfunction()

# Compiler settings shared by every target of our own.
function(zidivo_project_options target)
  _zidivo_compile_flags(${target})
  # Only what a library marks for export is visible outside it, as on
  # Windows: a class or function that lacks its export macro fails to link
  # here too, instead of failing only on the other platform.
  set_target_properties(${target} PROPERTIES CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
  get_target_property(kind ${target} TYPE)
  # A library must resolve every symbol it uses when it is linked. The
  # sanitizer and fuzzer runtimes of clang are linked into the executables
  # only, so their builds leave the libraries open.
  if(kind STREQUAL "SHARED_LIBRARY" AND NOT ZIDIVO_SANITIZE AND NOT ZIDIVO_FUZZ)
    target_link_options(${target} PRIVATE -Wl,--no-undefined)
  endif()
  zidivo_settle_later(${target})
endfunction()

# Sanitizer link flags must reach every executable and library.
if(ZIDIVO_SANITIZE)
  add_link_options(-fsanitize=address,undefined)
endif()

# Precompiled Qt headers. Parsing Qt's headers is most of a source file's
# compile time; each of our targets that draws windows takes them
# precompiled instead, from one of two shared headers (CMake's REUSE_FROM):
# one for libraries (position-independent code), one for programs and tests
# (position-independent executables). QtTest's header is not among them: it
# reads a definition that names each test's own folder. A precompiled
# header serves only a compile with the flags it was made with, so each is
# made by a target of its own with the flags every user has: our options, the
# build type's, and the Widgets module's (its users have more, never fewer).
# clang refuses, rather than ignores, one made with other flags: there each
# target makes its own.
option(ZIDIVO_PCH "Precompile the Qt headers" ON)
option(ZIDIVO_FAST_TEST_COMPILE "Compile the tests' own code with -Og" ON)
set(ZIDIVO_PCH_HEADERS
    <algorithm> <functional> <memory> <optional> <vector>
    <QByteArray> <QDir> <QFile> <QFileInfo> <QHash> <QList> <QObject> <QPointer> <QString> <QStringList>
    <QApplication> <QCheckBox> <QDialog> <QHBoxLayout> <QLabel> <QLineEdit> <QPushButton> <QVBoxLayout> <QWidget>)

set(ZIDIVO_PCH_TEST_HEADERS <QtTest> <QSignalSpy> <QTemporaryDir> <QAccessible> <QScopeGuard> <QMenu> <QComboBox>
    <QListWidget> <QTextBrowser> <QRadioButton>)
function(_zidivo_test_flags target)
  target_compile_options(${target} PRIVATE -UQT_TESTCASE_BUILDDIR -UQT_TESTCASE_SOURCEDIR)
  if(ZIDIVO_FAST_TEST_COMPILE)
    target_compile_options(${target} PRIVATE $<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:-Og>)
  endif()
endfunction()

if(ZIDIVO_PCH AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  set(source ${CMAKE_BINARY_DIR}/zidivo_pch.cpp)
  file(WRITE ${source}.in "int main() { return 0; }\n")
  configure_file(${source}.in ${source} COPYONLY)
  add_library(zidivo_pch_library OBJECT ${source})
  set_target_properties(zidivo_pch_library PROPERTIES POSITION_INDEPENDENT_CODE ON)
  target_link_libraries(zidivo_pch_library PRIVATE Qt6::Widgets)
  target_precompile_headers(zidivo_pch_library PRIVATE ${ZIDIVO_PCH_HEADERS})
  add_executable(zidivo_pch_program ${source})
  target_link_libraries(zidivo_pch_program PRIVATE Qt6::Widgets)
  target_precompile_headers(zidivo_pch_program PRIVATE ${ZIDIVO_PCH_HEADERS})
  add_executable(zidivo_pch_test ${source})
  target_link_libraries(zidivo_pch_test PRIVATE Qt6::Widgets Qt6::Test Qt6::Network Qt6::Xml Qt6::DBus)
  target_precompile_headers(zidivo_pch_test PRIVATE ${ZIDIVO_PCH_HEADERS} ${ZIDIVO_PCH_TEST_HEADERS})
  _zidivo_test_flags(zidivo_pch_test)
  foreach(owner zidivo_pch_library zidivo_pch_program zidivo_pch_test)
    set_target_properties(${owner} PROPERTIES AUTOMOC OFF)
    _zidivo_compile_flags(${owner})
  endforeach()
endif()

# Whether the target is linked, directly or through the usage requirements of
# what it links, with the given Qt module (and so is compiled with its
# headers and definitions).
function(_zidivo_links target module out)
  set(found OFF)
  get_target_property(queue ${target} LINK_LIBRARIES)
  set(seen)
  while(queue)
    list(POP_FRONT queue item)
    if(item STREQUAL module)
      set(found ON)
      break()
    endif()
    if(NOT TARGET ${item} OR item IN_LIST seen)
      continue()
    endif()
    list(APPEND seen ${item})
    get_target_property(imported ${item} IMPORTED)
    get_target_property(more ${item} INTERFACE_LINK_LIBRARIES)
    if(imported OR NOT more)
      continue()
    endif()
    # A static library's private links are for the linker only.
    list(FILTER more EXCLUDE REGEX "^\\$<LINK_ONLY:")
    list(APPEND queue ${more})
  endwhile()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

# What depends on a target's links (its optimisation if it is a test's code,
# its precompiled header) is settled once every target is defined. A
# deferred call's arguments are read when it runs: the name goes in now.
function(zidivo_settle_later target)
  cmake_language(EVAL CODE "cmake_language(DEFER DIRECTORY [[${PROJECT_SOURCE_DIR}]] CALL _zidivo_settle [[${target}]])")
endfunction()

function(_zidivo_settle target)
  get_target_property(kind ${target} TYPE)
  # A test's own code is compiled for debugging rather than for speed: most
  # of its compile is the optimiser's, and what it tests is the libraries',
  # which keep the build type's optimisation.
  _zidivo_links(${target} Qt6::Test test)
  if(test)
    _zidivo_test_flags(${target})
  endif()
  _zidivo_links(${target} Qt6::Widgets widgets)
  if(NOT widgets OR NOT ZIDIVO_PCH)
    return()
  endif()
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    # A header of its own pays only where there are several sources to use it.
    get_target_property(sources ${target} SOURCES)
    list(FILTER sources INCLUDE REGEX "\\.cpp$")
    list(LENGTH sources count)
    if(count GREATER 3)
      target_precompile_headers(${target} PRIVATE ${ZIDIVO_PCH_HEADERS})
    endif()
    return()
  endif()
  if(test)
    target_precompile_headers(${target} REUSE_FROM zidivo_pch_test)
  elseif(kind STREQUAL "EXECUTABLE")
    target_precompile_headers(${target} REUSE_FROM zidivo_pch_program)
  else()
    target_precompile_headers(${target} REUSE_FROM zidivo_pch_library)
  endif()
endfunction()
