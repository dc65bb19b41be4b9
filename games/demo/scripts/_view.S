#RULE_VIEWER
;; The extras: page 1 the pictures (the demo's backgrounds), page 2 the scenes, page 3 the
;; characters. The tabs along the bottom of the first two jump between the pages.
:VIEW_0
{
M1:40,530,220,580
M2:240,530,420,580
M3:430,530,590,580
}
:VIEW_1
{
TYPE:0
GRA:sys_vw_cg,sys_vw_cg_on
SET:1
MUSIC:1
1:40,110
2:300,110
3:560,110
THM_SIZE:200,150
EXIT:600,530,760,580
PLATE:sys_vw_plate
SABUN_TYPE:1
SABUN_POS:0,160
PER_NUM:sys_vw_num
PER_POS:660,40
CAPTION:40,330,0,0
}
{
1:th_room,room
2:th_street,street
3:th_park,#PARK
}
:VIEW_2
{
TYPE:1
GRA:sys_vw_sc,sys_vw_sc_on
SET:1
MUSIC:1
1:40,110
THM_SIZE:200,150
EXIT:600,530,760,580
CAPTION:40,330,0,0
}
{
;; Unlocked once the morning scene was played (E10).
1:10,scene1,朝の部屋　Morning,th_room
}
:VIEW_3
{
;; The character viewer: three places (left, centre, right) for Yui and Ken over one of the
;; backgrounds; the panel on the right picks character, body, face and background for the place
;; chosen with L, C and R. HIDE fades the panel out (a click brings it back), TEXT shows the text
;; of the file "メッセージ.txt" in the game folder beside the characters.
TYPE:4
SET:2
MUSIC:1
AXIS_BTN:556,636,716,44,60,36
CHARA:ユイ Yui,#YUI,ケン Ken,#KEN
GRA:部屋 Room,room,通り Street,street,公園 Park,#PARK
SEL_X:552,592,752,32
SEL_Y:100,150,200,250,36
CHR_TXT_OFS:4
CHR_PANEL:540,30
CHR_DARK:0,0,0,140
HIDE:552,300,652,340
EXIT:680,300,780,340
TEXTWIN:552,350,780,390
}
{
BODY:普段着 Casual,A
FACE:普通 Normal,N,笑顔 Smile,S
}
{
BODY:普段着 Casual,A
FACE:普通 Normal,N,笑顔 Smile,S
}
