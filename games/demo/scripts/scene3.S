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
}
@JMP ending
