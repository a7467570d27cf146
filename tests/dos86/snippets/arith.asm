; Flags and arithmetic: the exit code sums up what the checks found.
cpu 8086
org 100h
        xor     bl, bl          ; failures
        mov     al, 0FFh
        add     al, 1           ; 0, CF, ZF
        jnc     .f1
        jnz     .f1
        jmp     .ok1
.f1:    inc     bl
.ok1:   mov     ax, 7FFFh
        inc     ax              ; OF, SF
        jno     .f2
        jns     .f2
        jmp     .ok2
.f2:    inc     bl
.ok2:   mov     cx, 5
        xor     dx, dx
.loop:  add     dx, cx
        loop    .loop           ; 15
        cmp     dx, 15
        je      .ok3
        inc     bl
.ok3:   mov     ax, 1234h
        mov     cl, 4
        shl     ax, cl          ; 2340h
        cmp     ax, 2340h
        je      .ok4
        inc     bl
.ok4:   mov     ax, 100
        mov     cl, 7
        div     cl              ; 14 rest 2
        cmp     ax, 020Eh
        je      .ok5
        inc     bl
.ok5:   mov     al, bl
        mov     ah, 4Ch
        int     21h
