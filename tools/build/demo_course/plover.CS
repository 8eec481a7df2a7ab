% Study contents of the demo course
@@ Demo course
Endgame basics
@S s-opposition
Mates
@S s-backrank
@S m2-2
