#RULE_ETC
;; The selection tree of the demo: its one chapter, the morning choice of scene 1 and the two
;; answers, each replayed from the start of the scene it leads to. The chapter and the choice are
;; reached with the morning scene (E10), the answers with their routes (E11, E12).
;; Nodes: a mark (● chapter, ▲ page break, ○ branch point, ・ result), then the E flag that marks
;; it reached, x, y, the text (lines split by \N), the next level's picture set or the script to
;; replay ("NAME" or "NAME.LABEL"), and for results a picture with its x and y.
EXIT:640,536,780,580
;; Text styles of the three levels: x offset, y offset and size (0 the message font) per line.
DESC1,24,12,0,24,48,20
DESC2,24,12,0,24,48,20
DESC3,20,16,0,20,50,20
●10,200,200,一日目\NDAY ONE,CP02
○10,160,200,朝の選択\NMORNING CHOICE,BR01
・11,60,150,散歩に行く\NA WALK IN THE PARK,SCENE2A,TREE_WALK,120,270
・12,420,150,家にいる\NSTAYING HOME,SCENE2B,TREE_HOME,480,270
