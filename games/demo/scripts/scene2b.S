;; Scene 2b: staying home. A looping rain effect fades in and out.
!V2=2
@BG room,16
@LPSEFI RAIN,1500,1
>
外は雨が降り[~だ]出した。It starts to rain.
@SPR #YUIAN,#KENAS,0
>ケン
@CV KEN02
Let us take the train next time.
>ユイ
「雨の[~おと]音も[~す]好きだな。」
@LPSEFO 1500,1
@JMP scene3
