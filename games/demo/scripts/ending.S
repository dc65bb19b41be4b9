;; Ending: a flash of white, a last line, then back to the title.
!V4=1
@SE CHIME
@BG SFFF,3
@BG street,133
@SPR #YUIAS,0
>ユイ
@CV YUI03
That was fun. See you tomorrow!
>
おしまい　The End
@WIN_CLOSE 600
@MUSIC -500
;; The staff roll: lines centred at x 400 rise about 28 pixels apart (a line each time the roll
;; timer passes 4500), over the dusk sky that fades into the night; the last line stops for a
;; moment before everything fades out. A click speeds the roll up once the game was completed.
@ROLLMODE 1,400,450,28
@BG roll_dusk,0
STAFF\

Story and scripts　シナリオ\
Velt demo team\

Pictures and music　素材\
made by the demo's generator\
@BG roll_night,0

Engine　エンジン\
Velt\




Thank you for playing!\






@SLEEP 500
@ROLLMODE 0
@GAMECLR
@JMP stitle
