;; Scene 2b: staying home. A looping rain effect fades in and out; the sea outside the window is a
;; looping background animation.
!V2=2
@BG room,16
@LPSEFI RAIN,1500,1
>
外は雨が降り[~だ]出した。It starts to rain.
;; A look out of the window: the sea as a looping background animation (twelve pictures).
@BG_ANIM SEA,133
>
窓の外で海が揺れている。The sea rolls outside the window.
@BG room,133
;; Yui is cross about the rain and Ken sweats; his idea makes her sparkle (a voice event).
@SPR #YUIAN@ANGER,#KENAS@SWEAT,0
>ケン
@CV KEN02
@SYNC 50,M,SPARKLE,0
Let us take the train next time.
>ユイ
「雨の[~おと]音も[~す]好きだな。」
@LPSEFO 1500,1
@JMP scene3
