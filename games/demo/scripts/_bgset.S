#RULE_BG
;; The park: a base picture with two trees drawn over it.
#PARK
PARK_BASE
PARK_TREE,520,170
PARK_TREE,40,200
#END
