;; Scene 1: morning in Yui's room. Two sprites, a knock with a shake, a face picture, a choice.
!V1=1
;; The morning scene was seen: its recollection opens in the extras.
!E10=1
@TITLE 朝の部屋　Morning
@MUSIC 2
@BG room,133
@SPR #YUIAN,3
@WIN_OPEN 300
>ユイ
@CV YUI01
Good morning! It is a beautiful day.
>ユイ
「今日はとても[~てんき]天気がいいね。[W 300]窓の外を見て！」
@SE KNOCK
@SHAKE 0,8,300
>
コンコン、とドアを[~たた]叩く[~おと]音がした。
@SPR #YUIAS,#KENAN,133
>ケン
@CV KEN01
Morning, Yui. You are early today.
>ユイ
「[C F96]ケン[C FFF]くん、おはよう！　[S 40]ゆっくり話そう……[S 0]」
@FACE FACE_YUI
>ユイ
[E 3]ねえ、[~さんぽ]散歩に行こうか？[E 0]
@FACE
@CV YUI02
>ユイ
Shall we go out for a walk?
@SELECT
{
<散歩に行く　Go for a walk
!V10=1
;; Routes seen are kept in the persistent flags E11-E14.
!E11=1
@JMP scene2a
<家にいる　Stay home
!V10=2
!E12=1
@JMP scene2b
}
