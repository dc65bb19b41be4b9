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
;; The arcade battle's animations, placed on the 1024 x 768 battle picture (ABS).
:BATTLE_START
TYPE:ABS
GRA:BT_FIGHT
X512,Y384,M300,P1
[8,M+100,W1,]
W30,[8,F-30,W1,]
:BATTLE_WIN
TYPE:ABS
GRA:BT_WIN
X512,Y384,M400,P1
[6,M+100,W1,]
W60
:BATTLE_LOSE
TYPE:ABS
GRA:BT_LOSE
X512,Y384,P1
[10,Y+4,W2,]
W40
;; The player's attacks: a sparkle that grows over the robot, bigger for stronger attacks.
:ORV_A1
TYPE:ABS
GRA:SYM_STAR1,SYM_STAR2
X812,Y500,M1000,P1
[3,P1,R+20,P2,R+20,]
:ORV_A2
TYPE:ABS
GRA:SYM_STAR1,SYM_STAR2
X812,Y480,M1500,P1
[4,P1,R+20,P2,R+20,]
:ORV_A3
TYPE:ABS
GRA:SYM_STAR1,SYM_STAR2
X812,Y460,M2000,P1
[4,P1,R+20,M+200,P2,R+20,]
:ORV_A4
TYPE:ABS
GRA:SYM_STAR1,SYM_STAR2
X812,Y440,M2500,P1
[5,P1,R+20,M+250,P2,R+20,]
:ORV_A5
TYPE:ABS
GRA:SYM_STAR1,SYM_STAR2
Q1,X812,Y420,M3000,P1
[6,P1,R+20,M+300,P2,R+20,]
Q0
;; The robot's attacks: an anger mark that flies over to the player.
:RB_A1
TYPE:ABS
GRA:SYM_ANGER
X760,Y360,M1000,P1
[10,X-50,W1,]
:RB_A2
TYPE:ABS
GRA:SYM_ANGER
X760,Y300,M1500,P1
[10,X-50,Y+8,W1,]
:RB_A3
TYPE:ABS
GRA:SYM_ANGER
Q1,X760,Y360,M2500,P1
[12,X-42,R+10,W1,]
Q0
;; The guard: a shield before the player.
:DEFENCE
TYPE:ABS
GRA:BT_SHIELD
X330,Y520,P1
W12,[6,F-40,W1,]
