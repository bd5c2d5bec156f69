# The layer rules of the source tree, checked on every build (cmake -P, see shared/CMakeLists.txt):
#
#   1. The helper services (shared/core) and the engine (engine) include no Qt header: they are
#      headless and run in tools and tests without Qt.
#   2. They include no platform-internal header: those in platform/internal/, which only the
#      platform's own units use (the public platform headers are those directly in platform/).
#   3. They include no header of the system's own calls (<unistd.h>, <fcntl.h>, <sys/...>): every
#      such call lives in the platform library, behind its public functions.
#   4. The platform layer (everything under platform/) includes no header of a layer above it
#      (shared/, engine/, pdfviewer/, reader/, generator/).
#   5. The presenters of the generator's main window (and the state, services, view interface,
#      control names and binding table they share) know the window only as IYarvMainView: they include
#      none of the window's widget headers and no Qt header beyond the core and picture classes,
#      so they run on a stand-in view in tests.
#   6. A quoted include of a header of the tree names its folder from the source root
#      ("engine/PublishJob.h", never "PublishJob.h"), so that each include line shows its layer.
#   7. A file includes headers only of its own layer and the layers it builds on:
#        shared/core   platform
#        shared/gui    platform, shared/core
#        engine        platform, shared/core
#        pdfviewer     platform, shared
#        reader        platform, shared, engine, pdfviewer
#        generator     platform, shared, engine, pdfviewer
#      so generator/ and reader/ never include each other, and engine/ and pdfviewer/ know
#      nothing of each other.
#   8. Inside the engine no unit includes, directly or through others, a unit that includes it
#      back. A unit is every file of one name ("ProjectStore.h" and "ProjectStore.cpp"); a class
#      continued in a file of another name (ThreadSaveProjectDeploy.cpp) includes its own header
#      and is included by nobody, so it makes no circle.
#
# Layers are told by folder: the first folder of an include's path is the layer it comes from.
#
# Usage: cmake -DCORVANTIS_LAYER_ROOT=<source folder> [-DCORVANTIS_LAYER_STAMP=<file>] -P LayerCheck.cmake
# Prints every offending include and fails; on success touches the stamp file, if given.

cmake_minimum_required(VERSION 3.25)

if(NOT CORVANTIS_LAYER_ROOT)
  message(FATAL_ERROR "LayerCheck.cmake: CORVANTIS_LAYER_ROOT is not set")
endif()
set(root ${CORVANTIS_LAYER_ROOT})

set(include_regex "^[ \t]*#[ \t]*include[ \t]*[<\"]([^>\"]+)[>\"]")
# <QString>, <QtCore>, <QtCore/QString>, <QtWidgets/qwidget.h>
set(qt_regex "^(Q[A-Z][A-Za-z0-9]*|Qt[A-Za-z0-9]*(/.*)?)$")
# <unistd.h>, <fcntl.h>, <sys/stat.h>
set(system_call_regex "^(unistd\\.h|fcntl\\.h|sys/.+)$")

function(layer_files var)
  set(result)
  foreach(dir IN LISTS ARGN)
    file(GLOB_RECURSE found ${root}/${dir}/*.h ${root}/${dir}/*.hh ${root}/${dir}/*.hpp ${root}/${dir}/*.cpp)
    list(APPEND result ${found})
  endforeach()
  list(SORT result)
  set(${var} ${result} PARENT_SCOPE)
endfunction()


set(violations 0)
macro(report file text)
  file(RELATIVE_PATH rel ${root} ${file})
  message("${rel}: ${text}")
  math(EXPR violations "${violations} + 1")
endmacro()


layer_files(headless_files shared/core engine)
foreach(file IN LISTS headless_files)
  file(STRINGS ${file} lines REGEX "${include_regex}")
  foreach(line IN LISTS lines)
    string(REGEX MATCH "${include_regex}" _ "${line}")
    set(included "${CMAKE_MATCH_1}")
    if(included MATCHES "${qt_regex}")
      report(${file} "includes the Qt header <${included}>")
    elseif(included MATCHES "(^|/)internal/")
      report(${file} "includes the platform-internal header \"${included}\"")
    elseif(included MATCHES "${system_call_regex}")
      report(${file} "includes the system header <${included}>, which only the platform library uses")
    endif()
  endforeach()
endforeach()

layer_files(platform_files platform)
foreach(file IN LISTS platform_files)
  file(STRINGS ${file} lines REGEX "${include_regex}")
  foreach(line IN LISTS lines)
    string(REGEX MATCH "${include_regex}" _ "${line}")
    set(included "${CMAKE_MATCH_1}")
    if(included MATCHES "^(shared|engine|pdfviewer|reader|generator)/")
      report(${file} "includes \"${included}\" of a layer above the platform")
    endif()
  endforeach()
endforeach()

# The presenter side of the generator's main window.
set(presenter_files)
foreach(pattern Yarv*Presenter*.h Yarv*Presenter*.cpp YarvWindow*.cpp YarvProjectForm.* YarvProjectOpen.cpp YarvProjectSave.cpp
                YarvProjectState.* YarvOptionRules.* YarvPictureBoxes.* YarvLanguageChoices.*
                YarvPresenter.h YarvMainController.* YarvMainView.h YarvMainControls.h YarvMainBinding.*
                YarvRecentProjects.* YarvNavigator.* YarvBusy.* YarvGeneratorNames.h)
  file(GLOB found ${root}/generator/${pattern})
  list(APPEND presenter_files ${found})
endforeach()
list(REMOVE_DUPLICATES presenter_files)
set(presenter_qt_allowed "^(QObject|QTimer|QCoreApplication|QGuiApplication|QString|QStringList|QByteArray|QFile|QBuffer|QImage)$")
set(window_headers YarvMainWindow.h YarvPageKit.h YarvRibbonBar.h YarvRecentProjectList.h YarvIntroPage.h YarvBasicPage.h
                   YarvDataPage.h YarvPdfPage.h YarvExePage.h YarvFlashPage.h YarvVideoPage.h YarvOfficePage.h YarvPicturesPage.h
                   YarvLanguagesPage.h YarvGeneratorLanguagePage.h YarvPublishInfoPage.h YarvPublishResultPage.h
                   fileFrame.h progressFrm.h Splashfrm.h starthelpFrm.h about.h ZyLogForm.h RibbonPager.h
                   YarvWidgets.h ListViewAdapter.h ProgressAnimation.h ZyImageHelpers.h languageForms.h)
foreach(file IN LISTS presenter_files)
  file(STRINGS ${file} lines REGEX "${include_regex}")
  foreach(line IN LISTS lines)
    string(REGEX MATCH "${include_regex}" _ "${line}")
    set(included "${CMAKE_MATCH_1}")
    get_filename_component(name "${included}" NAME)
    if(included MATCHES "${qt_regex}" AND NOT included MATCHES "${presenter_qt_allowed}")
      report(${file} "includes the Qt header <${included}>, which a presenter of the main window does not use")
    elseif(name IN_LIST window_headers)
      report(${file} "includes the window's header \"${included}\"; a presenter knows the window only as IYarvMainView")
    endif()
  endforeach()
endforeach()

# Which layers each layer may include (its own always).
set(allowed_shared/core "platform|shared/core")
set(allowed_shared/gui "platform|shared/core|shared/gui")
set(allowed_engine "platform|shared/core|engine")
set(allowed_pdfviewer "platform|shared/core|shared/gui|pdfviewer")
set(allowed_reader "platform|shared/core|shared/gui|engine|pdfviewer|reader")
set(allowed_generator "platform|shared/core|shared/gui|engine|pdfviewer|generator")
foreach(layer shared/core shared/gui engine pdfviewer reader generator)
  layer_files(files ${layer})
  foreach(file IN LISTS files)
    file(STRINGS ${file} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
    foreach(line IN LISTS lines)
      string(REGEX MATCH "${include_regex}" _ "${line}")
      set(included "${CMAKE_MATCH_1}")
      if(included MATCHES "^(shared/core|shared/gui|engine|pdfviewer|reader|generator|platform)/"
         AND NOT included MATCHES "^(${allowed_${layer}})/")
        report(${file} "includes \"${included}\" of a layer ${layer}/ does not build on")
      endif()
    endforeach()
  endforeach()
endforeach()

layer_files(tree_files shared engine pdfviewer reader generator platform stub)
foreach(file IN LISTS tree_files)
  get_filename_component(folder ${file} DIRECTORY)
  file(STRINGS ${file} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
  foreach(line IN LISTS lines)
    string(REGEX MATCH "${include_regex}" _ "${line}")
    set(included "${CMAKE_MATCH_1}")
    if(NOT included MATCHES "/" AND EXISTS ${folder}/${included})
      report(${file} "includes \"${included}\" without its folder")
    endif()
  endforeach()
endforeach()

# The engine's units and the engine units each includes; a unit that reaches itself is in a circle.
layer_files(engine_files engine)
set(engine_units)
foreach(file IN LISTS engine_files)
  get_filename_component(unit ${file} NAME_WE)
  list(APPEND engine_units ${unit})
  file(STRINGS ${file} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"engine/")
  foreach(line IN LISTS lines)
    if(line MATCHES "\"engine/([^\"/]+)\\.[a-z]+\"" AND NOT CMAKE_MATCH_1 STREQUAL unit)
      list(APPEND engine_deps_${unit} ${CMAKE_MATCH_1})
    endif()
  endforeach()
endforeach()
list(REMOVE_DUPLICATES engine_units)
foreach(unit IN LISTS engine_units)
  set(reached ${engine_deps_${unit}})
  list(REMOVE_DUPLICATES reached)
  set(at 0)
  list(LENGTH reached count)
  while(at LESS count AND NOT unit IN_LIST reached)
    list(GET reached ${at} next)
    foreach(dep IN LISTS engine_deps_${next})
      if(NOT dep IN_LIST reached)
        list(APPEND reached ${dep})
      endif()
    endforeach()
    math(EXPR at "${at} + 1")
    list(LENGTH reached count)
  endwhile()
  if(unit IN_LIST reached)
    report(${root}/engine/${unit} "is included back by a unit it includes (an include circle)")
  endif()
endforeach()

if(violations GREATER 0)
  message(FATAL_ERROR "Layer check: ${violations} include(s) against the layer rules (cmake/LayerCheck.cmake)")
endif()
if(CORVANTIS_LAYER_STAMP)
  file(TOUCH ${CORVANTIS_LAYER_STAMP})
endif()
