;; The selection tree, entered by a jump ("@JMP tree", from the extras): either answer of the
;; morning choice can be replayed once it was seen. Leaving the tree goes back to the title.
@SELTREE
@JMP stitle
