% Practice contents of the course played against the computer
@@ Play against the computer
Queen and king
@P(20) e-kq
Rook and king
@P(20) e-kr
Your own position
@P Your own position 1111
