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
@GAMECLR
@JMP stitle
