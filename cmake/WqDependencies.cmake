# Every outside library the project links, found once here so that the
# folders below only name the imported targets.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(Qt6 REQUIRED COMPONENTS Core Gui Widgets OpenGL OpenGLWidgets Multimedia Network Concurrent Test)
find_package(Qt6 QUIET COMPONENTS WebEngineWidgets WebChannel)
find_package(OpenSSL 3 REQUIRED)
# The desktop's Secret Service (the keychain's items; the bus itself for
# whether its keyring is locked).
find_package(Qt6Keychain REQUIRED)
find_package(Qt6 REQUIRED COMPONENTS DBus)
find_package(SQLite3 REQUIRED)
find_package(CURL REQUIRED)
find_package(nlohmann_json 3 REQUIRED)
find_package(ICU REQUIRED COMPONENTS uc i18n data)
# Xlib, for its I/O error handler only (platform/DisplayLoss).
find_package(X11 REQUIRED)

pkg_check_modules(FFMPEG REQUIRED IMPORTED_TARGET libavcodec libavformat libavutil libswscale libswresample)
pkg_check_modules(ZBAR REQUIRED IMPORTED_TARGET zbar)
pkg_check_modules(QRENCODE REQUIRED IMPORTED_TARGET libqrencode)
# Debian's cpp-httplib is a compiled library whose ABI depends on the
# CPPHTTPLIB_* flags it was built with; pkg-config carries them.
pkg_check_modules(HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)

find_path(FAAD_INCLUDE_DIR neaacdec.h REQUIRED)
find_library(FAAD_LIBRARY faad REQUIRED)
add_library(wq_faad INTERFACE)
target_include_directories(wq_faad INTERFACE ${FAAD_INCLUDE_DIR})
target_link_libraries(wq_faad INTERFACE ${FAAD_LIBRARY})

# Collects the sources of one folder tree; new files join the build without
# touching a CMakeLists.txt.
function(wq_glob_sources out dir)
  file(GLOB_RECURSE _srcs CONFIGURE_DEPENDS
       ${dir}/*.cpp ${dir}/*.c ${dir}/*.h ${dir}/*.hpp ${dir}/*.qrc)
  set(${out} ${_srcs} PARENT_SCOPE)
endfunction()
