# Precompiled headers. Most of a source file's compile time went to the
# standard-library, Qt, JSON and test headers it includes (four fifths of a
# typical screen's, measured with clang under the sanitizers); each target
# now parses them once into a precompiled header that its files load.
#
# The headers are given to every file of a target before its own includes,
# in every tree, so a file that forgets an include of one of them still
# compiles; `WQ_PCH=OFF` builds without them and finds such a file.
# Only outside headers are precompiled: a change to one of ours rebuilds
# what includes it, as before.
option(WQ_PCH "Precompile the outside headers most files include" ON)

set(WQ_PCH_STD
  <algorithm> <array> <atomic> <chrono> <cmath> <condition_variable> <cstddef>
  <cstdint> <cstdio> <cstdlib> <cstring> <functional> <map> <memory> <mutex>
  <optional> <set> <string> <string_view> <thread> <utility> <vector>)
set(WQ_PCH_QT
  <QByteArray> <QDateTime> <QDir> <QFile> <QImage> <QObject> <QPainter>
  <QPointer> <QString> <QStringList> <QTimer> <QLabel> <QWidget>
  <QApplication> <QMouseEvent> <QResizeEvent> <QScrollArea> <QLineEdit>)
set(WQ_PCH_TEST <gtest/gtest.h> <gmock/gmock.h> <QTest> <QTemporaryDir>)

# wq_precompile(TARGET [QT] [JSON] [TEST]): the standard headers, and the
# groups named, precompiled for TARGET.
function(wq_precompile target)
  if(NOT WQ_PCH)
    return()
  endif()
  cmake_parse_arguments(PARSE_ARGV 1 arg "QT;JSON;TEST" "" "")
  set(headers ${WQ_PCH_STD})
  if(arg_QT)
    list(APPEND headers ${WQ_PCH_QT})
  endif()
  if(arg_JSON)
    list(APPEND headers <nlohmann/json.hpp>)
  endif()
  if(arg_TEST)
    list(APPEND headers ${WQ_PCH_TEST})
  endif()
  target_precompile_headers(${target} PRIVATE ${headers})
  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    # Without a time stamp in it, the compiler cache can keep a precompiled
    # header and the objects made with it (ccache's manual).
    target_compile_options(${target} PRIVATE "$<$<COMPILE_LANGUAGE:CXX>:SHELL:-Xclang -fno-pch-timestamp>")
  endif()
endfunction()
