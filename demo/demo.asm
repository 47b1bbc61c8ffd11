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

; ---- The game: a director that reports every second and changes rooms, balls and drifters that bounce. ----

; Director, Create: the clock of whole seconds and the bounce count start at 0; alarm 0 rings each second.
.code dir_create
    push.i 0
    conv.i.v
    pop.v.v global.seconds
    push.s "second 0"
    conv.s.v
    pop.v.v global.caption
    push.i 0
    conv.i.v
    pop.v.v global.bounces
    push.v builtin.room_speed
    push.i 0
    pop.v.v self.alarm[]

; Director, Alarm 0: one more second; the report; rooms change at 2 and 4 seconds, the game ends at 6.
.code dir_second
    push.v global.seconds
    push.i 1
    add.i.v
    pop.v.v global.seconds
    push.v builtin.fps
    push.v builtin.instance_count
    push.v global.bounces
    push.v builtin.room
    push.v global.seconds
    push.s "second {0}: {1}, {2} bounces so far, {3} instances, {4} frames per second"
    conv.s.v
    call.i show_debug_message 6
    popz.v
    push.v global.bounces
    push.v global.seconds
    push.s "second {0}, {1} bounces"
    conv.s.v
    call.i string 3
    pop.v.v global.caption
    push.v global.seconds
    push.i 6
    set.i.v ge
    bf keep_going
    push.s "the demo ends"
    conv.s.v
    call.i show_debug_message 1
    popz.v
    push.i 0
    conv.i.v
    call.i game_end 1
    popz.v
    exit.i
keep_going:
    push.v builtin.room_speed
    push.i 0
    pop.v.v self.alarm[]
    push.v global.seconds
    push.i 2
    set.i.v eq
    bf not_two
    push.i 1
    conv.i.v
    pop.v.v builtin.room
not_two:
    push.v global.seconds
    push.i 4
    set.i.v eq
    bf not_four
    push.i 2
    conv.i.v
    pop.v.v builtin.room
not_four:
    exit.i

; Director, Room Start.
.code dir_room_start
    push.v builtin.room_height
    push.v builtin.room_width
    push.v builtin.room
    push.s "entering {0} ({1} x {2})"
    conv.s.v
    call.i show_debug_message 4
    popz.v

; Director, Draw (on the farthest layer, depth 100, so it draws first): the window cleared to black, a yellow frame round the room, a disc in the top right corner that grows with the seconds, and
; the caption of the last report in white with the built-in font.
.code dir_draw
    push.i 0
    conv.i.v
    call.i draw_clear 1
    popz.v
    push.i 65535
    conv.i.v
    call.i draw_set_colour 1
    popz.v
    push.i 1
    conv.i.v
    push.v builtin.room_height
    push.i 2
    sub.i.v
    push.v builtin.room_width
    push.i 2
    sub.i.v
    push.i 1
    conv.i.v
    push.i 1
    conv.i.v
    call.i draw_rectangle 5
    popz.v
    push.i 16711935
    conv.i.v
    call.i draw_set_colour 1
    popz.v
    push.i 0
    conv.i.v
    push.v global.seconds
    push.i 2
    mul.i.v
    push.i 4
    add.i.v
    push.i 16
    conv.i.v
    push.v builtin.room_width
    push.i 16
    sub.i.v
    call.i draw_circle 4
    popz.v
    push.i 16777215
    conv.i.v
    call.i draw_set_colour 1
    popz.v
    push.v global.caption
    push.i 4
    conv.i.v
    push.i 4
    conv.i.v
    call.i draw_text 3
    popz.v

; Ball and drifter, Draw: the sprite, and a white line from the instance along its motion.
.code mover_draw
    call.i draw_self 0
    popz.v
    push.v self.vspeed
    push.i 3
    mul.i.v
    push.v self.y
    add.v.v
    push.v self.hspeed
    push.i 3
    mul.i.v
    push.v self.x
    add.v.v
    push.v self.y
    push.v self.x
    call.i draw_line 4
    popz.v

; Ball, Create: moving right and down, 4 and 3 pixels a frame.
.code ball_create
    push.d 4
    conv.d.v
    pop.v.v self.hspeed
    push.d 3
    conv.d.v
    pop.v.v self.vspeed

; Drifter, Create: moving left and down; alarm 1 turns it every 20 frames.
.code drifter_create
    push.d -1.5
    conv.d.v
    pop.v.v self.hspeed
    push.d 1
    conv.d.v
    pop.v.v self.vspeed
    push.i 20
    conv.i.v
    push.i 1
    pop.v.v self.alarm[]

; Drifter, Alarm 1: the vertical direction turns and the alarm is set again.
.code drifter_turn
    push.v self.vspeed
    neg.v
    pop.v.v self.vspeed
    push.i 20
    conv.i.v
    push.i 1
    pop.v.v self.alarm[]

; Ball and drifter, Step: past an edge of the room the speed along that axis turns round (one bounce).
.code bounce_step
    push.v self.x
    push.i 0
    set.i.v lt
    bt flip_x
    push.v self.x
    push.v builtin.room_width
    set.v.v gt
    bf check_y
flip_x:
    push.v self.hspeed
    neg.v
    pop.v.v self.hspeed
    push.v global.bounces
    push.i 1
    add.i.v
    pop.v.v global.bounces
check_y:
    push.v self.y
    push.i 0
    set.i.v lt
    bt flip_y
    push.v self.y
    push.v builtin.room_height
    set.v.v gt
    bf done
flip_y:
    push.v self.vspeed
    neg.v
    pop.v.v self.vspeed
    push.v global.bounces
    push.i 1
    add.i.v
    pop.v.v global.bounces
done:
    exit.i
