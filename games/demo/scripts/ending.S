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
;; The branch taken is kept in the persistent bank: walk (1) or home (2), then cafe (1) or station (2).
!E10=V10*10+V11
@WIN_CLOSE 600
@MUSIC -500
@GAMECLR
@JMP stitle
