#RULE_VIEWER
;; The extras: page 1 the pictures (the demo's backgrounds), page 2 the scenes.
;; The tabs along the bottom jump between the pages.
:VIEW_0
{
M1:40,530,220,580
M2:240,530,420,580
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
