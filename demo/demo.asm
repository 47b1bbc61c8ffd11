; The bundled demo game. Its global script runs at start-up and prints what it does: a countdown kept in a
; global variable, a sum computed in a local loop, and a value returned by a script.

.code bvl_Script_demo_answer
.script bvl_Script_demo_answer
    push.i 6
    push.i 7
    mul.i.i
    conv.i.v
    ret.v

.code bvl_GlobalScript_demo locals=2
.global
    push.s "Tavell demo: counting down\n"
    conv.s.v
    call.i $PRINT 1
    popz.v

    push.i 5
    pop.v.i global.countdown
count:
    push.v global.countdown
    call.i $PRINT 1
    popz.v
    push.s "...\n"
    conv.s.v
    call.i $PRINT 1
    popz.v
    push.v global.countdown
    push.i 1
    sub.i.v
    pop.v.v global.countdown
    push.v global.countdown
    push.i 0
    set.i.v gt
    bt count

    push.s "Tavell demo: summing 1 to 100 gives "
    conv.s.v
    call.i $PRINT 1
    popz.v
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
    call.i $PRINT 1
    popz.v
    push.s "\n"
    conv.s.v
    call.i $PRINT 1
    popz.v

    push.s "Tavell demo: the answer script returns "
    conv.s.v
    call.i $PRINT 1
    popz.v
    call.i bvl_Script_demo_answer 0
    call.i $PRINT 1
    popz.v
    push.s "\nTavell demo: done\n"
    conv.s.v
    call.i $PRINT 1
    popz.v
    exit.i
