# Precompiled Qt headers. Parsing Qt's QML and Quick headers is most of the work of compiling each QML
# file's generated C++ and each small test: one target precompiles them once, and every target that
# compiles against Qt reuses that. scripts/check-tidy.sh checks each source without them, so a source
# must still include what it uses.

# lexaro_reuse_qt_pch(<targets...>): compile these Qt targets with the shared precompiled headers.
function(lexaro_reuse_qt_pch)
  if(TARGET lexaro_qt_pch)
    foreach(t IN LISTS ARGN)
      target_precompile_headers(${t} REUSE_FROM lexaro_qt_pch)
    endforeach()
  endif()
endfunction()

# Clang refuses a header made without a definition that the compile has; only GCC is set up here.
if(CMAKE_DISABLE_PRECOMPILE_HEADERS OR NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  return()
endif()

set(_pch_source ${CMAKE_BINARY_DIR}/lexaro_qt_pch.cpp)
file(CONFIGURE OUTPUT ${_pch_source} CONTENT "")
add_library(lexaro_qt_pch OBJECT ${_pch_source})
set_target_properties(lexaro_qt_pch PROPERTIES AUTOMOC OFF)
# Qt's include directories without its modules' QT_*_LIB definitions: GCC refuses a precompiled header
# in a compile that lacks a definition the header was made with, and each target links other modules.
foreach(m Platform Core Gui Qml QmlIntegration QmlModels Quick OpenGL Network)
  if(TARGET Qt6::${m})
    target_include_directories(lexaro_qt_pch SYSTEM PRIVATE $<TARGET_PROPERTY:Qt6::${m},INTERFACE_INCLUDE_DIRECTORIES>)
  endif()
endforeach()
target_compile_definitions(lexaro_qt_pch PRIVATE $<$<NOT:$<CONFIG:Debug>>:QT_NO_DEBUG>)
# Nothing of QtTest: its headers depend on per-directory definitions, which would make the header
# invalid for every other directory.
target_precompile_headers(lexaro_qt_pch PRIVATE
  <QtCore/qdatetime.h> <QtCore/qjsondocument.h> <QtCore/qjsonobject.h> <QtCore/qobject.h>
  <QtCore/qpointer.h> <QtCore/qstring.h> <QtCore/qstringlist.h> <QtCore/qtimer.h> <QtCore/qurl.h>
  <QtCore/qvariant.h> <QtGui/qguiapplication.h> <QtQml/qjsengine.h> <QtQml/qjsprimitivevalue.h>
  <QtQml/qjsvalue.h> <QtQml/qqml.h> <QtQml/qqmlcomponent.h> <QtQml/qqmlcontext.h> <QtQml/qqmlengine.h>
  <QtQml/qqmlprivate.h> <QtQuick/qquickitem.h> <QtQuick/qquickwindow.h>)
