; The bundled demo game. Its global script runs at start-up: a countdown kept in a global variable and a sum
; of 1 to 100 computed in a local loop and kept in global.sum. The player's own lines show the run: loading,
; preparing, the global script, shut-down.

.code bvl_GlobalScript_demo locals=2
.global
    push.i 5
    pop.v.i global.countdown
count:
    push.v global.countdown
    push.i 1
    sub.i.v
    pop.v.v global.countdown
    push.v global.countdown
    push.i 0
    set.i.v gt
    bt count

    push.i 0
    pop.v.i local.total
    push.i 1
    pop.v.i local.i
sum:
    push.l.v local.total
    push.l.v local.i
    add.v.v
    pop.v.v local.total
    push.l.v local.i
    push.i 1
    add.i.v
    pop.v.v local.i
    push.l.v local.i
    push.i 100
    set.i.v le
    bt sum
    push.l.v local.total
    pop.v.v global.sum

    exit.i
