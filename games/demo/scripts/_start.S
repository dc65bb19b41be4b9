;; Velt demo: the engine starts here and goes straight to the title.
;; A first run has no volume settings yet (all five 0): start from the volumes of config.txt.
@IF G90=0&G91=0&G92=0&G93=0&G94=0
{
!G90=255
!G91=200
!G92=255
!G93=200
!G94=200
}
@JMP stitle
