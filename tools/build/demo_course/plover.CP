% Practice contents of the demo course
@@ Demo course
Mates in one
@P(10) m1-1
@P(10) m1-2
@P(10) m1-3
@P(10) m1-4
Mates in two
@P(20) m2-1
@P(20) m2-2
Tactics
>Forks
@P(20) t-fork
>Questions
@P(10) q-open
@P(20) q-square
@P(10) q-count
Memory
@P(10) setup1
