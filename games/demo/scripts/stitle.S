;; Title screen: start a new game, load a saved one, or quit.
@TITLEMODE 1
@MUSIC 1
@BG title,17
:MENU
@SELECT
{
<はじめから　New game
@TITLEMODE 0
;; The window menu offers saving, loading and the way back to the title during the game.
@SAVECTRL 0
@JMP scene1
<つづきから　Continue
@LOAD 0
@GO MENU
<おわる　Quit
@EXITGAME
@GO MENU
}
