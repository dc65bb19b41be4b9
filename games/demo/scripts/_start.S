;; Velt demo: the engine starts here, plays the opening movie (a click skips it) and goes on to
;; the title.
;; The opening is a movie: movie type 2, unless the player switched movies off (type 1).
@IF G52=0
{
!G52=2
}
@ANIM OPENING.MPG
@JMP stitle
