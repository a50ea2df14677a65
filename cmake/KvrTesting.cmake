# kvr_add_test(<name> SOURCES ... [LIBS ...] [DISPLAY] [DBUS] [TIMEOUT s] [LABELS ...] [SHARDS n])
#
# Builds one Qt Test suite and registers it with CTest. Every test runs through kvrtestenv
# (tests/testenv), which gives it a fresh temporary HOME and XDG folders, so no test touches the
# real user's files; a test added by hand runs through ${KVR_TEST_ENV} the same way. DISPLAY runs
# it under xvfb-run (a real X server); without it, widget tests use the offscreen platform. DBUS
# gives it a private session bus. No suite depends on the machine's speed: each waits for what it
# checks, and any suite may run beside any other on a machine kept busy.
#
# SHARDS n registers the suite as n tests, <name>_1of<n> ... <name>_<n>of<n>, which run at once, each
# with every n-th test function (tests/KvrTestMain.h; the suite's main is KVR_TEST_MAIN): for a
# suite whose rows each start a process or wait out a real time-out, and so cannot be made shorter,
# only spread out.
set(KVR_TEST_ENV $<TARGET_FILE:kvrtestenv>)

# The suites of the code that runs threads of its own or beside the GUI thread: the audio layer,
# the stream worker and the free thread, downloads, imports, copies, the library file read at start,
# the favourite lists' reading, the lyric and picture files of the disk queue, the single-instance
# server, the signal handlers, the child processes and the upgrader.
# They carry the label "threads", and target kvr_threaded_suites builds them: the thread-sanitizer
# pass (scripts/test.sh --tsan) builds and runs these alone, since the pages never leave the GUI
# thread.
set(KVR_THREADED_SUITES
  tst_process
  tst_audiofile tst_audiomix tst_audiourl tst_audiotags tst_audioalsa tst_audiorealtime
  tst_singleinstance tst_quitsignals tst_partdownload_player tst_partdownload_upgrader
  tst_programhelpers tst_songdownload tst_updatecheck
  tst_playback tst_hostilestreams tst_radioqueue tst_songinfoanswer tst_lrcdata tst_picturecaches
  tst_dlmanager tst_upgrader
  tst_localimport tst_librarydownloads tst_playlistimport tst_downloadpage tst_playqueue
  tst_transfer tst_equalizer tst_favreading tst_favedits tst_libraryaside tst_playlistpages)

function(kvr_add_test name)
  cmake_parse_arguments(T "DISPLAY;DBUS" "TIMEOUT;SHARDS" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  # A suite's file is its own main file: the anonymous-namespace helpers its test class holds would
  # warn (-Wsubobject-linkage) inside a batch.
  set_target_properties(${name} PROPERTIES UNITY_BUILD OFF)
  target_link_libraries(${name} PRIVATE Qt6::Test ${T_LIBS})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests)
  target_compile_definitions(${name} PRIVATE
    KVR_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    KVR_BINARY_DIR="${CMAKE_BINARY_DIR}"
    KVR_OUTPUT_DIR="${KVR_OUTPUT_DIR}")
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  set(mode plain)
  if(T_DISPLAY)
    set(mode display)
  endif()
  set(bus nobus)
  if(T_DBUS)
    set(bus dbus)
  endif()
  # A suite's time-out only stands for a hang, as every wait in it does (tests/HangBound.h): on a
  # machine at twice its cores' load the slowest suites take minutes.
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 600)
  endif()
  if(name IN_LIST KVR_THREADED_SUITES)
    list(APPEND T_LABELS threads)
    set_property(GLOBAL APPEND PROPERTY KVR_THREADED_TARGETS ${name})
  endif()
  set(tests ${name})
  if(T_SHARDS GREATER 1)
    set(tests)
    foreach(shard RANGE 1 ${T_SHARDS})
      list(APPEND tests ${name}_${shard}of${T_SHARDS})
    endforeach()
  endif()
  set(shard 0)
  foreach(test IN LISTS tests)
    math(EXPR shard "${shard} + 1")
    add_test(NAME ${test}
             COMMAND ${KVR_TEST_ENV} ${mode} ${bus} $<TARGET_FILE:${name}>)
    set_tests_properties(${test} PROPERTIES TIMEOUT ${T_TIMEOUT} LABELS "${T_LABELS}")
    if(T_SHARDS GREATER 1)
      set_tests_properties(${test} PROPERTIES ENVIRONMENT "KVR_TEST_SHARD=${shard}/${T_SHARDS}")
    endif()
    if("webengine" IN_LIST T_LABELS)
      kvr_webengine_locks(${test})
    endif()
  endforeach()
endfunction()

# A webengine suite's Chromium takes several cores for seconds at its start and at each page: at
# most two of them run at once, in two lanes, each suite in the lane after the one before it. They start first (a high cost: ctest starts the costliest first
# when it has no times of earlier runs, as in a fresh clone), so the other suites share the
# remaining cores beside the two lanes instead of waiting in front of them.
function(kvr_webengine_locks name)
  get_property(count GLOBAL PROPERTY KVR_WEBENGINE_COUNT)
  if(NOT count)
    set(count 0)
  endif()
  math(EXPR lane "${count} % 2")
  math(EXPR count "${count} + 1")
  set_property(GLOBAL PROPERTY KVR_WEBENGINE_COUNT ${count})
  set_tests_properties(${name} PROPERTIES RESOURCE_LOCK webengine_lane${lane} COST 1000)
endfunction()
