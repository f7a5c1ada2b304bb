# One frame of the show as a 1200 x 900 picture for link previews.
# -DPROGRAM= the native goodenough, -DDATA= its data, -DFFMPEG=, -DWORK= a
# scratch directory, -DOUTPUT= the picture.
set(frame 720)
file(REMOVE_RECURSE "${WORK}")
execute_process(COMMAND "${PROGRAM}" --headless --seed 1 --frames ${frame} --data "${DATA}" --record "${WORK}" 3
                OUTPUT_QUIET RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "the show's frame for the preview could not be recorded (${result})")
endif()
# 640 x 400 is the VGA's picture with 5:6 pixels: times 2 and 3 keeps every
# pixel square-edged, the area filter then brings it to 4:3.
execute_process(COMMAND "${FFMPEG}" -loglevel error -y -i "${WORK}/frame_000${frame}.png"
                        -vf "scale=1280:1200:flags=neighbor,scale=1200:900:flags=area" "${OUTPUT}"
                RESULT_VARIABLE result)
file(REMOVE_RECURSE "${WORK}")
if(NOT result EQUAL 0)
  message(FATAL_ERROR "the preview could not be scaled (${result})")
endif()
