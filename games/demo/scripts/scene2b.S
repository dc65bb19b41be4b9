;; Scene 2b: staying home. A looping rain effect fades in and out.
!V2=2
@BG room,16
@LPSEFI RAIN,1500,1
>
外は雨が降り[~だ]出した。It starts to rain.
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
