;; Scene 2a: the walk. A background set, sliding sprites and a background zoom.
!V2=1
@CLRS 0
@BG #PARK,11
@SPR #YUIAS,0
@IN_SPR 0,600,-300,0
>ユイ
「[~こうえん]公園は気持ちいいね。」
@MOV_SPR 0,400,-180,0
>ユイ
「あの[~き]木、大きいなあ。」
@BGZOOM 1000,0,400,300
@BGKEEP #PARK,0
@BGZOOM 1600,1200,560,330
>
木に近づいてみた。Leaves rustle in the wind.
@BGZOOM 1000,600,400,300
@BGZOOM 0
@BGKEEP #PARK,0
@OUT_SPR 0,500,300,0
@JMP scene3
