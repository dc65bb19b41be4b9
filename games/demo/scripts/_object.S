#RULE_ETC
;; Manga symbols. Each block starts at ":" + its name; the commands move, zoom and fade the
;; pictures around the face (FACE) or the top of the body (TOP) of the sprite they are on.
;; An anger mark that throbs beside the face until the sprite changes.
:ANGER
TYPE:FACE
GRA:SYM_ANGER
X40,Y-40,M600,P1
[0,M+150,W3,M-150,W3,]
;; A sweat drop that runs down the cheek and fades, over and over.
:SWEAT
TYPE:FACE
GRA:SYM_SWEAT
X-40,P1
{0,Y-30,F255,[6,Y+4,F-35,W3,],W10,}
;; A sparkle over the head, started by a voice event; it twinkles and ends.
:SPARKLE
TYPE:TOP
GRA:SYM_STAR1,SYM_STAR2
Y-24,R0,P1
[8,R+16,P2,P1,]
E
