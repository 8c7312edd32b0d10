# Runs the player on the sample Data folder twice, with a preferences folder
# of its own, and checks what the first scene's behaviours print: the script
# fields the scene stores, as the data tool wrote them; the touch of the
# default event feed as the scripts see it; a run counter kept in the
# player's preferences that grows by one per run; and the game service's
# sign-in, score report and leaderboard load, answered over later frames;
# a script component's Debug.Log line with its script trace; the ball's
# script seeing it land on the ground, with the raycast under it; the height
# the physics step brings the falling ball to rest at (the ground's top at
# 0.5 plus the ball's radius of 0.5), as its script reads it; and a legacy
# Animation moving its object with a clip of the shared assets: at 30 frames
# a second, after frames 3 and 15, its curve's values at 0.1 s and 0.5 s,
# the looping clip's event at 0.5 s reaching a script method with its float
# once per loop, the second time after the wrap; the state read through the
# script API, an index past the states raising, and a stop that holds the pose.
# The touch comes from a feed of its own, later than the default feed's.
# A third, plain run checks the lines of `make run` and the exit's time.
#
#   cmake -DPLAYER=mirux-player -DPREFERENCES=<empty folder to use> -P CheckPlayerRun.cmake

cmake_minimum_required(VERSION 3.25)

file(REMOVE_RECURSE ${PREFERENCES})
file(MAKE_DIRECTORY ${PREFERENCES})
# The default feed's touch comes half a second after the start, which a
# loaded machine may spend loading the scene; this feed's comes later.
set(feed ${PREFERENCES}/touch.feed)
file(WRITE ${feed} "6.0 touch-began 1 640 360\n6.1 touch-moved 1 660 370\n6.2 touch-ended 1 660 370\n7.5 terminate\n")
set(ENV{XDG_DATA_HOME} ${PREFERENCES})
set(ENV{MIRUX_AUDIO_OUTPUT} none-nrt)
# As for every player the tests start: the GL driver's exit-time destructors
# free through the engine's allocator after the player has released its
# heaps, so a sanitizer build checks the player's memory use but not leaks.
set(ENV{ASAN_OPTIONS} "$ENV{ASAN_OPTIONS}:detect_leaks=0")

set(expected_fields
  "StoredFieldsReport: count = 42\n"
  "StoredFieldsReport: label = \"stored in level0\"\n"
  "StoredFieldsReport: offset = (1.5, -2, 0.25)\n"
  "StoredFieldsReport: steps = [3, 1, 4, 1, 5]\n"
  "StoredFieldsReport: target at (2, 1.5, 0)\n")
# Frames are not tied to the feed's times, so which phases a frame shows
# varies; the touch ends in a frame of its own (an end is held back a frame).
# Positions count up from the bottom of the 720-pixel-high view.
set(expected_touches
  "PlatformServicesReport: Input.touchCount = 1, touch 0 "
  "PlatformServicesReport: Input.touchCount = 1, touch 0 Ended at (660.0, 350.0)\n"
  "PlatformServicesReport: Input.touchCount = 0\n")

# The game service's answers in order: the sign-in may come in the frame of
# its request (the delivery step runs after Start); each later answer comes
# in a later frame than the one whose callback asked for it.
set(expected_service
  "signing in"
  "signed in True as Sample Player \\(G:0001\\)"
  "score 1200 reported to sample\\.best: True"
  "leaderboard sample\\.best loaded: True, 1 score\\(s\\), best 1200 by G:0001, rank 1")

set(failures 0)
foreach(run 1 2)
  execute_process(COMMAND ${PLAYER} -feed ${feed} OUTPUT_VARIABLE output ERROR_VARIABLE errors RESULT_VARIABLE result TIMEOUT 120)
  if(NOT result EQUAL 0)
    message(SEND_ERROR "run ${run}: the player ended with ${result}: ${errors}")
    math(EXPR failures "${failures} + 1")
  endif()
  string(JOIN "" fields ${expected_fields})
  string(FIND "${output}" "${fields}" at)
  if(at LESS 0)
    message(SEND_ERROR "run ${run}: the stored script fields were not printed as stored:\n${output}")
    math(EXPR failures "${failures} + 1")
  endif()
  foreach(line ${expected_touches} "PlatformServicesReport: run ${run} (PlayerPrefs \"sample runs\")\n"
      "AnimationProbe: after frame 3 at 0, 0.2, 3\n" "AnimationProbe: after frame 15 at 0, 1, 3\n"
      "AnimationProbe: event 1 with 1.5 in frame 15\n" "AnimationProbe: event 2 with 1.5 in frame 45\n"
      "AnimationProbe: state Bob of 1, length 1, time 0.5, playing True, clip Bob at 30 fps, legacy True\n"
      "AnimationProbe: Animation State out of bounds!\n"
      "AnimationProbe: stopped after frame 50 at 0, 1.333, 3\n" "AnimationProbe: after frame 54 at 0, 1.333, 3\n")
    string(FIND "${output}" "${line}" at)
    if(at LESS 0)
      message(SEND_ERROR "run ${run}: no line \"${line}\" in:\n${output}")
      math(EXPR failures "${failures} + 1")
    endif()
  endforeach()
  # A script component's Debug.Log line comes with its script trace, each
  # frame in the "(at File.cs:N)" form and none without its file.
  string(REGEX MATCH "ObjectAndSceneSample: instantiated Crate\\(Clone\\)\n(([^\n]+)\n)+" logged "${output}")
  if(NOT logged MATCHES "MoveNext\\(\\) \\(at [^\n]*ObjectAndSceneSample\\.cs:23\\)\n" OR logged MATCHES ">:0")
    message(SEND_ERROR "run ${run}: the Debug.Log line of ObjectAndSceneSample has no clean trace:\n${logged}")
    math(EXPR failures "${failures} + 1")
  endif()
  # The ball (radius 0.5) lands on the ground's top at y 0.5: the ray from
  # its centre meets the ground about half a metre down.
  string(REGEX MATCH "BallLandingReport: Ball landed on Ground, raycast (0\\.[0-9][0-9]) below, on Ground\n" landed "${output}")
  if(NOT landed OR CMAKE_MATCH_1 LESS 0.3 OR CMAKE_MATCH_1 GREATER 0.6)
    message(SEND_ERROR "run ${run}: no landing line of the ball with the ground about 0.5 below in:\n${output}")
    math(EXPR failures "${failures} + 1")
  endif()
  string(REGEX MATCH "BallRestReport: the ball rests at y = (-?[0-9]+\\.[0-9]+)\n" rest "${output}")
  if(NOT rest OR NOT CMAKE_MATCH_1 MATCHES "^(0\\.99[0-9]|1\\.00[0-9]|1\\.010)$")
    message(SEND_ERROR "run ${run}: the ball did not come to rest at y = 1 (within 0.01): \"${rest}\"")
    math(EXPR failures "${failures} + 1")
  endif()
  set(last_frame -1)
  foreach(line ${expected_service})
    string(REGEX MATCH "GameServiceReport: frame ([0-9]+): ${line}\n" found "${output}")
    if(NOT found)
      message(SEND_ERROR "run ${run}: no game service line \"${line}\" in:\n${output}")
      math(EXPR failures "${failures} + 1")
    elseif(CMAKE_MATCH_1 LESS last_frame OR (CMAKE_MATCH_1 EQUAL last_frame AND NOT line MATCHES "^signed in"))
      message(SEND_ERROR "run ${run}: \"${line}\" came in frame ${CMAKE_MATCH_1}, not after frame ${last_frame}")
      math(EXPR failures "${failures} + 1")
    else()
      set(last_frame ${CMAKE_MATCH_1})
    endif()
  endforeach()
endforeach()

# A third run as `make run` starts it, on the default feed, each line
# stamped with the milliseconds since the start as it arrives: the scripts'
# lines of a plain run, and an exit that takes no longer after the
# terminate event than the start took to the first scene's scripts (a ratio,
# so that a loaded machine slows both alike).
execute_process(
  COMMAND sh -c "start=$(date +%s%N)
    { stdbuf -oL -eL \"$0\" 2>&1; echo \"<exit status $?>\"; } | while IFS= read -r line; do
      echo \"$(( ($(date +%s%N) - start) / 1000000 )) $line\"
    done" ${PLAYER}
  OUTPUT_VARIABLE stamped RESULT_VARIABLE result TIMEOUT 120)
string(REGEX REPLACE "(^|\n)[0-9]+ " "\\1" plain "${stamped}")
if(NOT plain MATCHES "<exit status 0>")
  message(SEND_ERROR "the plain run did not end with status 0:\n${plain}")
  math(EXPR failures "${failures} + 1")
endif()
foreach(line "Unable to find" "Waiting on threads to park on joinable thread list timed out.")
  string(FIND "${plain}" "${line}" at)
  if(at GREATER_EQUAL 0)
    message(SEND_ERROR "the plain run printed \"${line}\":\n${plain}")
    math(EXPR failures "${failures} + 1")
  endif()
endforeach()
foreach(line
    "Game scripts started after the first scene loaded\\."
    "StartupHeartbeat: update 1" "StartupHeartbeat: update 2" "StartupHeartbeat: update 3"
    "StartupHeartbeat: resumed after WaitForSeconds\\(0\\.5\\)"
    "ObjectAndSceneSample: two scenes, Sample and Sample, [0-9]+ and [0-9]+ roots"
    "ObjectAndSceneSample: the copy is unloaded: yes"
    "ObjectAndSceneSample: unused assets unloaded")
  if(NOT plain MATCHES "(^|\n)${line}\n")
    message(SEND_ERROR "the plain run printed no line \"${line}\":\n${plain}")
    math(EXPR failures "${failures} + 1")
  endif()
endforeach()
string(REGEX MATCH "(^|\n)([0-9]+) Game scripts started after the first scene loaded\\." found "${stamped}")
set(started_ms ${CMAKE_MATCH_2})
string(REGEX MATCH "\n([0-9]+) -> applicationWillTerminate\\(\\)" found "${stamped}")
set(terminate_ms ${CMAKE_MATCH_1})
string(REGEX MATCH "\n([0-9]+) <exit status" found "${stamped}")
set(exit_ms ${CMAKE_MATCH_1})
if(NOT started_ms OR NOT terminate_ms OR NOT exit_ms OR NOT started_ms LESS terminate_ms)
  message(SEND_ERROR "the plain run's lines did not arrive as printed:\n${stamped}")
  math(EXPR failures "${failures} + 1")
else()
  math(EXPR exit_took "${exit_ms} - ${terminate_ms}")
  if(exit_took GREATER started_ms)
    message(SEND_ERROR "the player took ${exit_took} ms to exit after the terminate event, more than the ${started_ms} ms it took to start the scripts")
    math(EXPR failures "${failures} + 1")
  endif()
endif()

if(failures GREATER 0)
  message(FATAL_ERROR "${failures} problems in the player's runs")
endif()
message(STATUS "The player printed the stored fields, the touch, a growing run counter, the ball's landing and its resting height; a plain run printed the scripts' lines and exited in ${exit_took} ms after the terminate event (${started_ms} ms to start the scripts)")
