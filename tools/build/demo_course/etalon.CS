% Study contents of the course played against the computer
@@ Play against the computer
Queen and king
@S e-kq
Rook and king
@S e-kr
Your own position
@S Your own position 1111
