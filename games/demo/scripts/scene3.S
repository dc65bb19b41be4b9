;; Scene 3: in town. The player picks a place on a click map.
!V3=1
@CLRS 0
@BG street,20
>
[~えきまえ]駅前に出た。どこへ行こう？　Click a place on the map.
@CLICKMAP TOWN
{
<カフェ
!V11=1
!E13=1
<駅
!V11=2
!E14=1
<ゲームセンター
;; The arcade: a battle with its robot (game mode 4); V100 says how it went.
!V11=3
@MAP ROBO
@BG street,20
@IF V100=1
{
>ユイ
やった、[~か]勝った！　I beat the arcade robot!
}
@IF V100=2
{
>ユイ
[~ま]負けちゃった……　The robot was too strong.
}
}
@JMP ending
