# SPDX-License-Identifier: GPL-3.0-or-later
# Prints "time f0" for every 10 ms frame of a sound file; f0 is 0 where
# Praat finds no voice. Usage: praat --run pitch.praat FILE FLOOR CEILING
form Track pitch
  sentence file
  real floor 60
  real ceiling 400
endform
Read from file: file$
To Pitch: 0.01, floor, ceiling
n = Get number of frames
for i to n
  t = Get time from frame number: i
  f = Get value in frame: i, "Hertz"
  if f = undefined
    f = 0
  endif
  appendInfoLine: fixed$(t, 3), " ", fixed$(f, 1)
endfor
