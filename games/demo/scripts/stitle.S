;; Title screen: start a new game, load a saved one, or quit.
@TITLEMODE 1
@MUSIC 1
@BG title,17
:MENU
;; After the first ending (E999) the title offers the extras too: the gallery (its picture page,
;; whose tab leads on to the scene page) and the selection tree.
@IF E999=1
{
@GO MENU_EXTRAS
}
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
:MENU_EXTRAS
@SELECT
{
<はじめから　New game
@TITLEMODE 0
@SAVECTRL 0
@JMP scene1
<つづきから　Continue
@LOAD 0
@GO MENU
<おまけ　Extras: pictures
@VIEWER 1
@BG title,17
@GO MENU
<おまけ　Extras: tree
@JMP tree
<おわる　Quit
@EXITGAME
@GO MENU
}
