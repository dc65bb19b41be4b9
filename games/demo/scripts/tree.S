;; The selection tree, entered from the title's extras entry ("@JMP tree"): either answer of the
;; morning choice can be replayed once it was seen. Leaving the tree goes back to the title.
@SELTREE
@JMP stitle
