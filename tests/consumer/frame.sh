# What the check program's saved frame must hold (check/check.cpp draws it), as frame_check's
# arguments: its size, then the rectangle's corners, the disc's centre, the bar of "H" and
# the gap above it, two corners of the picture SPOT, and the background. Sourced by
# tests/consumer/run.sh and tests/wine/parts/consumer.sh.
consumer_frame=(200 120 8,8=E04020 47,27=E04020 100,60=20C040 150,24=707070 156,24=707070
                151,23=000000 150,60=3090F0 155,65=3090F0 190,110=000000)
