;; Velt demo: the engine starts here and goes straight to the title.
@JMP stitle
