#RULE_MAP_OLD
;; The town map of scene 3: a base picture, its highlighted copy and three regions.
:TOWN
TYPE:0
GRA:MAP,MAP_HI,3
*,80,120,340,460
*,460,120,720,460
*,344,340,456,410
