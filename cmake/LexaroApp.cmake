# lexaro_app: the C++ of the six subsystems plus every QML file, as the one QML module "Lexaro".
set(_lexaro_folders model app live game postgame stats account platform/ui)
set(_cpp)
set(_qml)
foreach(folder IN LISTS _lexaro_folders)
  file(GLOB _c CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${folder}/*.cpp ${PROJECT_SOURCE_DIR}/${folder}/*.h)
  file(GLOB _q CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${folder}/*.qml)
  list(APPEND _cpp ${_c})
  list(APPEND _qml ${_q})
endforeach()
list(FILTER _cpp EXCLUDE REGEX "/app/main\\.cpp$")

# Every QML file lives at qrc:/Lexaro/<File>.qml whatever its folder.
foreach(f IN LISTS _qml)
  get_filename_component(_name ${f} NAME)
  set_source_files_properties(${f} PROPERTIES QT_RESOURCE_ALIAS ${_name})
  if(_name MATCHES "^(Fonts|Style)\\.qml$")
    set_source_files_properties(${f} PROPERTIES QT_QML_SINGLETON_TYPE TRUE)
  endif()
endforeach()

file(GLOB_RECURSE _resources CONFIGURE_DEPENDS RELATIVE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/resources/*)
list(FILTER _resources EXCLUDE REGEX "(LICENSE|README|\\.md$|\\.txt$)")

qt_add_library(lexaro_app STATIC)
# The output directory matches the URI, so that qmllint (target all_qmllint) finds the module.
qt_add_qml_module(lexaro_app
  URI Lexaro
  VERSION 1.0
  RESOURCE_PREFIX /
  OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/Lexaro
  DEPENDENCIES QtQuick
  SOURCES ${_cpp}
  QML_FILES ${_qml}
)
qt_add_resources(lexaro_app lexaro_assets PREFIX / BASE ${PROJECT_SOURCE_DIR} FILES ${_resources})
target_include_directories(lexaro_app PRIVATE ${PROJECT_SOURCE_DIR})
# The generated QML type registrations include each registered header by its bare name.
foreach(folder IN LISTS _lexaro_folders)
  target_include_directories(lexaro_app PRIVATE ${PROJECT_SOURCE_DIR}/${folder})
endforeach()
target_link_libraries(lexaro_app PUBLIC lexaro_platform Qt6::Core Qt6::Gui Qt6::Widgets Qt6::Qml Qt6::Quick
  Qt6::QuickControls2 Qt6::Svg Qt6::Network Qt6::Charts)

qt_add_executable(lexaro ${PROJECT_SOURCE_DIR}/app/main.cpp)
target_link_libraries(lexaro PRIVATE lexaro_app lexaro_appplugin lexaro_backend)

# qmllint of Qt 6.4 knows no "qlonglong" (Qt 6.5 adds it), so every qint64 property read in QML
# would be an unknown type. The lint reads builtins.qmltypes from the first import path, the build
# directory: a copy of Qt's own with the two 64-bit integer types added as numbers.
set(_qt_builtins "${QT6_INSTALL_PREFIX}/${QT6_INSTALL_QML}/builtins.qmltypes")
if(EXISTS "${_qt_builtins}")
  file(READ "${_qt_builtins}" _builtins)
  string(REGEX REPLACE "}[ \t\r\n]*$" "" _builtins "${_builtins}")
  string(APPEND _builtins "
    Component { name: \"qlonglong\"; extension: \"Number\"; accessSemantics: \"value\" }
    Component { name: \"qulonglong\"; extension: \"Number\"; accessSemantics: \"value\" }
}
")
  file(WRITE "${CMAKE_BINARY_DIR}/builtins.qmltypes.new" "${_builtins}")
  file(COPY_FILE "${CMAKE_BINARY_DIR}/builtins.qmltypes.new" "${CMAKE_BINARY_DIR}/builtins.qmltypes" ONLY_IF_DIFFERENT)
  file(REMOVE "${CMAKE_BINARY_DIR}/builtins.qmltypes.new")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${_qt_builtins}")
endif()
